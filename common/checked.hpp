// SPDX-License-Identifier: MIT
// An invariant that a shortcut rests on, checked as the program runs in
// the developers' builds (GRIDMEDOIDS_CHECKED: the tests' and the
// sanitizers'), where a broken one ends the run at once with its place;
// the other builds do not evaluate it.
#pragma once

#if GRIDMEDOIDS_CHECKED
#include <cstdio>
#include <cstdlib>

#define GRIDMEDOIDS_INVARIANT(condition)                                                           \
    ((condition)                                                                                   \
         ? static_cast<void>(0)                                                                    \
         : (std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition), \
            std::abort()))
#else
#define GRIDMEDOIDS_INVARIANT(condition) static_cast<void>(0)
#endif
