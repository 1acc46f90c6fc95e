/* Checks for the C programs that test the C interfaces: a failed check is
 * reported with its line and counted, and the program goes on. */
#ifndef TESTS_CAPI_C_CHECKS_H
#define TESTS_CAPI_C_CHECKS_H

#include <stdio.h>

/* Static in a header, so each C file that includes it counts its own failures; the total has to be
   read in the file that runs the checks. */
static int g_failures = 0;

/* The do-while makes the macro a single statement, usable in an unbraced if before an else. The
   condition is evaluated once. */
#define CHECK(condition)                                                            \
    do {                                                                            \
        if (!(condition)) {                                                         \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            ++g_failures;                                                           \
        }                                                                           \
    } while (0)

/* Evaluates both values once and compares them as long long, so enums, result codes and 64-bit
   counts share one format. With the arguments swapped, the message would name the wrong one. */
#define CHECK_EQ(expected, actual)                                                             \
    do {                                                                                       \
        long long expected_ = (long long)(expected), actual_ = (long long)(actual);            \
        if (expected_ != actual_) {                                                            \
            fprintf(stderr, "%s:%d: %s is %lld, expected %lld\n", __FILE__, __LINE__, #actual, \
                    actual_, expected_);                                                       \
            ++g_failures;                                                                      \
        }                                                                                      \
    } while (0)

#endif
