// SPDX-License-Identifier: MIT
// A fault injector for the built program, loaded with LD_PRELOAD. It counts
// the program's reads, writes, allocations and closes from the start of
// main and fails the one numbered FAULT_AT (or every one from there on,
// with FAULT_FOREVER) of the kind FAULT_KIND ("read", "write", "alloc" or
// "close"), with errno FAULT_ERRNO for reads, writes and closes. Only the
// closes of descriptors that were written count: the last chance of a
// write error (a failed close has closed the descriptor all the same, as
// Linux does). FAULT_ONE_BYTE makes every read
// return one byte at most, FAULT_SHORT_WRITES every write write 7 at most.
// The clock is fixed (at FAULT_CLOCK seconds when given), so that every run
// draws the same points. FAULT_COUNTS names a file that is given the counts
// at exit.
//
// The program reads and writes through read(2) and write(2) itself, not
// through stdio, so interposing those symbols sees every call it makes.
#define _GNU_SOURCE  // NOLINT(bugprone-reserved-identifier): glibc's name for RTLD_NEXT
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum kind { kind_read, kind_write, kind_alloc, kind_close, kinds };

static int armed;
static long counts[kinds];
static int fault_kind = -1;
static long fault_at;
static int fault_forever;
static int fault_errno = EIO;
static int one_byte;
static int short_writes;
static unsigned char written[4096];  // by descriptor: written since it was opened

static ssize_t (*real_read)(int, void*, size_t);
static ssize_t (*real_write)(int, const void*, size_t);
static int (*real_close)(int);
static void* (*real_malloc)(size_t);
static void* (*real_calloc)(size_t, size_t);
static void* (*real_realloc)(void*, size_t);
static void* (*real_aligned_alloc)(size_t, size_t);
static int (*real_posix_memalign)(void**, size_t, size_t);
static int (*real_start_main)(int (*)(int, char**, char**), int, char**, void (*)(void),
                              void (*)(void), void (*)(void), void*);
static int (*real_main)(int, char**, char**);

static int resolving;

// Looks the real functions up, the first time any is needed: a library's
// constructor may allocate before main.
static void resolve(void) {
    if (real_write != NULL || resolving) {
        return;
    }
    resolving = 1;
    real_read = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    real_malloc = (void* (*)(size_t))dlsym(RTLD_NEXT, "malloc");
    real_calloc = (void* (*)(size_t, size_t))dlsym(RTLD_NEXT, "calloc");
    real_realloc = (void* (*)(void*, size_t))dlsym(RTLD_NEXT, "realloc");
    real_aligned_alloc = (void* (*)(size_t, size_t))dlsym(RTLD_NEXT, "aligned_alloc");
    real_posix_memalign = (int (*)(void**, size_t, size_t))dlsym(RTLD_NEXT, "posix_memalign");
    resolving = 0;
}

// Whether this call of `kind` is to fail; resolves the real functions first.
static int faulted(enum kind kind) {
    resolve();
    if (!armed) {
        return 0;
    }
    const long number = ++counts[kind];
    return (int)kind == fault_kind && (number == fault_at || (fault_forever && number > fault_at));
}

static void write_counts(void) {
    const char* path = getenv("FAULT_COUNTS");
    if (path == NULL) {
        return;
    }
    char text[96];
    const int length = snprintf(text, sizeof text, "%ld %ld %ld %ld\n", counts[kind_read],
                                counts[kind_write], counts[kind_alloc], counts[kind_close]);
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file >= 0 && length > 0) {
        real_write(file, text, (size_t)length);
        close(file);
    }
}

static int counted_main(int argc, char** argv, char** envp) {
    armed = 1;
    const int status = real_main(argc, argv, envp);
    armed = 0;
    write_counts();
    return status;
}

// The C library's own name: main is wrapped, to count from its start.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, void (*init)(void),
                      void (*fini)(void), void (*rtld_fini)(void), void* stack_end) {
    resolve();
    const char* kind = getenv("FAULT_KIND");
    if (kind != NULL) {
        fault_kind = strcmp(kind, "read") == 0    ? kind_read
                     : strcmp(kind, "write") == 0 ? kind_write
                     : strcmp(kind, "alloc") == 0 ? kind_alloc
                     : strcmp(kind, "close") == 0 ? kind_close
                                                  : -1;
    }
    const char* at = getenv("FAULT_AT");
    fault_at = at != NULL ? atol(at) : 0;
    fault_forever = getenv("FAULT_FOREVER") != NULL;
    one_byte = getenv("FAULT_ONE_BYTE") != NULL;
    short_writes = getenv("FAULT_SHORT_WRITES") != NULL;
    const char* error = getenv("FAULT_ERRNO");
    fault_errno = error == NULL                  ? EIO
                  : strcmp(error, "EINTR") == 0  ? EINTR
                  : strcmp(error, "ENOSPC") == 0 ? ENOSPC
                                                 : EIO;
    real_start_main =
        (int (*)(int (*)(int, char**, char**), int, char**, void (*)(void), void (*)(void),
                 void (*)(void), void*))dlsym(RTLD_NEXT, "__libc_start_main");
    real_main = main;
    return real_start_main(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

ssize_t read(int file, void* buffer, size_t size) {
    if (faulted(kind_read)) {
        errno = fault_errno;
        return -1;
    }
    return real_read(file, buffer, one_byte && size > 1 ? 1 : size);
}

ssize_t write(int file, const void* buffer, size_t size) {
    if (file >= 0 && (size_t)file < sizeof written) {
        written[file] = 1;
    }
    if (faulted(kind_write)) {
        errno = fault_errno;
        return -1;
    }
    return real_write(file, buffer, short_writes && size > 7 ? 7 : size);
}

int close(int file) {
    const int was_written = file >= 0 && (size_t)file < sizeof written && written[file];
    if (was_written) {
        written[file] = 0;
    }
    if (was_written && faulted(kind_close)) {
        real_close(file);
        errno = fault_errno;
        return -1;
    }
    return real_close(file);
}

// An allocation made while the real functions are looked up (by dlsym
// itself) cannot be served.
void* malloc(size_t size) {
    if (faulted(kind_alloc) || real_malloc == NULL) {
        errno = ENOMEM;
        return NULL;
    }
    return real_malloc(size);
}

void* calloc(size_t count, size_t size) {
    if (faulted(kind_alloc) || real_calloc == NULL) {
        errno = ENOMEM;
        return NULL;
    }
    return real_calloc(count, size);
}

void* realloc(void* old, size_t size) {
    if (faulted(kind_alloc)) {
        errno = ENOMEM;
        return NULL;
    }
    return real_realloc(old, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    if (faulted(kind_alloc)) {
        errno = ENOMEM;
        return NULL;
    }
    return real_aligned_alloc(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (faulted(kind_alloc)) {
        return ENOMEM;
    }
    return real_posix_memalign(out, alignment, size);
}

time_t time(time_t* out) {
    const char* clock = getenv("FAULT_CLOCK");
    // 2025-12-22 unless told: any fixed second will do.
    const time_t fixed = clock != NULL ? (time_t)atoll(clock) : 1766390400;
    if (out != NULL) {
        *out = fixed;
    }
    return fixed;
}
