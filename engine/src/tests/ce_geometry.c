/* The geometry exports that take no session: a connector's box around route points and the
 * measures shown while an element is dragged. */
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "ce_check.h"

/* Checks that the answer is exactly the text, then frees it. */
static void check_answer(char* answer, const char* want) {
  CHECK(answer != NULL && strcmp(answer, want) == 0);
  if (answer && strcmp(answer, want) != 0) fprintf(stderr, "  answer: %s\n", answer);
  ce_core_string_free(answer);
}

static void path_boxes(void) {
  /* An arrow of stroke width 2 keeps 22 around its points; other keys are copied. */
  check_answer(ce_path_box("{\"element\":{\"id\":\"L\",\"kind\":\"arrow\",\"strokeWidth\":2},"
                           "\"points\":[[10,20],\"skip\",[1],[110,70,5]]}"),
               "{\"height\":94.0,\"id\":\"L\",\"kind\":\"arrow\",\"points\":[[22.0,22.0],"
               "[122.0,72.0]],\"strokeWidth\":2,\"width\":144.0,\"x\":-12.0,\"y\":-2.0}");
  /* A line without stroke width keeps 4. */
  check_answer(ce_path_box("{\"element\":{\"kind\":\"line\"},\"points\":[[0,0],[10,0]]}"),
               "{\"height\":8.0,\"kind\":\"line\",\"points\":[[4.0,4.0],[14.0,4.0]],"
               "\"width\":18.0,\"x\":-4.0,\"y\":-4.0}");
  /* A number too large to subtract from writes null rather than infinity. */
  check_answer(ce_path_box("{\"element\":{},\"points\":[[-1.7e308,0],[1.7e308,0]]}"),
               "{\"height\":8.0,\"points\":[[0.0,4.0],[null,4.0]],\"width\":null,\"x\":-1.7e+308,"
               "\"y\":-4.0}");
  static const char* const kNull[] = {
      "{\"element\":{},\"points\":[[1],[2]]}",
      "{\"element\":{},\"points\":[]}",
      "{\"element\":{}}",
      "{\"element\":[],\"points\":[[0,0]]}",
      "{\"points\":[[0,0]]}",
      "[[0,0]]",
  };
  for (size_t i = 0; i < sizeof kNull / sizeof kNull[0]; ++i) CHECK(ce_path_box(kNull[i]) == NULL);
}

static void measures(void) {
  double out[20];
  const double moving[4] = {0, 0, 50, 30};
  const double beside[4] = {80, 10, 50, 40};
  const double container[4] = {-10, -20, 200, 100};
  const double nan_target[4] = {80, NAN, 50, 40};

  CHECK(ce_measures(moving, beside, container, out) == 1);
  const double one[5] = {50, 20, 80, 20, 30};
  CHECK(memcmp(out, one, sizeof one) == 0);

  /* A target holding a NaN is no target: the container's four measures come instead. */
  for (int i = 0; i < 20; ++i) out[i] = -7;
  CHECK(ce_measures(moving, nan_target, container, out) == 4);
  const double four[20] = {-10, 15, 0, 15, 10, 50, 15, 190, 15, 140,
                           25, -20, 25, 0, 20, 25, 30, 25, 80, 50};
  CHECK(memcmp(out, four, sizeof four) == 0);

  for (int i = 0; i < 20; ++i) out[i] = -7;
  CHECK(ce_measures(moving, NULL, NULL, out) == 0);
  CHECK(out[0] == -7);
  const double inf_moving[4] = {INFINITY, 0, 10, 10};
  CHECK(ce_measures(inf_moving, beside, container, out) <= 4);
}

/* A vector element's stored network as SVG path data; elements without one answer null. */
static void vector_outlines(void) {
  char* network = ce_shape_network("{\"kind\":\"rectangle\",\"width\":10,\"height\":20}");
  CHECK(network != NULL);
  if (!network) return;
  static const char* const kFormat = "{\"kind\":\"vector\",\"width\":10,\"height\":20,\"vector\":%s}";
  const size_t size = strlen(kFormat) + strlen(network) + 1;
  char* element = malloc(size);
  snprintf(element, size, kFormat, network);
  ce_core_string_free(network);
  check_answer(ce_vector_svg(element),
               "{\"all\":\"M0 0L10 0L10 20L0 20Z\",\"evenOdd\":false,"
               "\"fill\":\"M0 0L10 0L10 20L0 20Z\"}");
  free(element);
  /* A shape kind has an outline but no stored network. */
  CHECK(ce_vector_svg("{\"kind\":\"rectangle\",\"width\":10,\"height\":20}") == NULL);
  CHECK(ce_vector_svg("{\"kind\":\"vector\",\"vector\":{\"vertices\":7}}") == NULL);
  CHECK(ce_vector_svg("[]") == NULL);
}

/* Line outlines: the body, a line feed, then the heads. */
static void line_paths(void) {
  const double one[2] = {0, 0};
  const double two[4] = {0, 0, 100, 0};
  const double nan_points[4] = {NAN, 0, 100, INFINITY};
  CHECK(ce_line_paths(one, 1, 0, 0, 0, 2) == NULL);
  CHECK(ce_line_paths(NULL, 2, 0, 0, 0, 2) == NULL);
  CHECK(ce_line_paths(two, 0, 0, 0, 0, 2) == NULL);

  char* plain = ce_line_paths(two, 2, 0, 0, 0, 2);
  CHECK(plain != NULL && plain[0] == 'M');
  const size_t length = plain ? strlen(plain) : 0;
  CHECK(length > 1 && plain[length - 1] == '\n' && strchr(plain, '\n') == plain + length - 1);
  /* Caps of 5 and above draw nothing, as 0 does. */
  char* seven = ce_line_paths(two, 2, 0, 7, 5, 2);
  CHECK(plain && seven && strcmp(plain, seven) == 0);
  ce_core_string_free(seven);
  ce_core_string_free(plain);

  /* A triangle head at the end fills the second part; an arrow head is drawn with the body. */
  char* headed = ce_line_paths(two, 2, 0, 0, 2, 2);
  const char* feed = headed ? strchr(headed, '\n') : NULL;
  CHECK(feed != NULL && feed[1] == 'M');
  ce_core_string_free(headed);
  char* curved = ce_line_paths(two, 2, 3, 1, 0, 2);
  CHECK(curved != NULL && curved[strlen(curved) - 1] == '\n');
  ce_core_string_free(curved);

  /* Points that are not finite never crash the export. */
  ce_core_string_free(ce_line_paths(nan_points, 2, 1, 2, 3, NAN));
}

int main(void) {
  path_boxes();
  measures();
  vector_outlines();
  line_paths();
  return ce_report();
}
