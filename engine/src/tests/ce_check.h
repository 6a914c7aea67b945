/* Checks for the C test programs: a failed check prints its place and the program exits with
 * status 1 at the end. */
#ifndef CE_CHECK_H
#define CE_CHECK_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zefra_engine/ce.h"

static int ce_failures = 0;

#define CHECK(cond)                                                                          \
  do {                                                                                       \
    if (!(cond)) {                                                                           \
      fprintf(stderr, "%s:%d: %s: CHECK(%s) failed\n", __FILE__, __LINE__, __func__, #cond); \
      ++ce_failures;                                                                         \
    }                                                                                        \
  } while (0)

/* Checks that the answer holds the text, then frees it. */
#define CHECK_HOLDS(answer, text)                                                                 \
  do {                                                                                            \
    char* ce_answer_ = (answer);                                                                  \
    CHECK(ce_answer_ != NULL && strstr(ce_answer_, (text)) != NULL);                              \
    if (ce_answer_ && !strstr(ce_answer_, (text))) fprintf(stderr, "  answer: %s\n", ce_answer_); \
    ce_core_string_free(ce_answer_);                                                              \
  } while (0)

static int ce_report(void) {
  if (ce_failures) fprintf(stderr, "%d check(s) failed\n", ce_failures);
  return ce_failures ? EXIT_FAILURE : EXIT_SUCCESS;
}

#endif
