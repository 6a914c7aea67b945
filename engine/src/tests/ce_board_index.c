/* The board index exports from C: writing items with ids, groups, points and guides, hits,
 * picks, bounds, carrying, zoom and the back-to-content pill. */
#include <math.h>
#include <stdint.h>

#include "ce_check.h"

static CeEngine* engine_with_rows(size_t n) {
  CeEngine* e = ce_create(NULL, 32, 32, 1, 60);
  if (!e) return NULL;
  CeElement rows[16];
  memset(rows, 0, sizeof rows);
  for (size_t i = 0; i < n && i < 16; ++i) rows[i].w = rows[i].h = 10;
  ce_set_elements(e, rows, n);
  return e;
}

static CeAppItem rect_item(double x, double y, double w, double h) {
  CeAppItem it;
  memset(&it, 0, sizeof it);
  it.x = x, it.y = y, it.w = w, it.h = h;
  it.kind = 3;
  return it;
}

static void items_and_hits(void) {
  CeEngine* e = engine_with_rows(16);
  CHECK(e != NULL);
  if (!e) return;
  /* An empty index hits nothing and has no bounds. */
  CHECK(ce_app_hit(e, 5, 5, 1) == UINT64_MAX);
  double b[4] = {-1, -1, -1, -1};
  CHECK(!ce_app_bounds(e, b) && b[0] == -1);

  /* Null rows and start 10 write rows 10, 11, 12. */
  CeAppItem three[3] = {rect_item(0, 0, 10, 10), rect_item(100, 0, 10, 10),
                        rect_item(200, 0, 10, 10)};
  three[2].flags = 0x4 | 0x10; /* no fill, no text: hit on its outline */
  ce_app_items(e, 10, NULL, 3, three, "a\nb\nc", NULL, NULL);
  CHECK(ce_app_hit(e, 105, 5, 1) == 11);
  CHECK(ce_app_hit(e, 150, 5, 1) == UINT64_MAX);
  /* The outline within the tolerance only. */
  CHECK(ce_app_hit(e, 213, 5, 4) == 12);
  CHECK(ce_app_hit(e, 213, 5, 1) == UINT64_MAX);

  /* A line A, "", B, C, g1, "", g2: no parent, start B, end C, groups g1 and g2. Rows 0 and 1
   * share group g2, so a click on row 0 picks both. */
  CeAppItem two[2] = {rect_item(0, 100, 10, 10), rect_item(20, 100, 10, 10)};
  uint32_t rows[2] = {0, 1};
  ce_app_items(e, 0, rows, 2, two, "A\t\tB\tC\tg1\t\tg2\nB\t\t\t\tg2", NULL, NULL);
  uint32_t picked[4] = {0, 0, 0, 0};
  CHECK(ce_app_pick(e, 0, 0, 0, picked, 4) == 2);
  CHECK(picked[0] == 0 && picked[1] == 1);
  /* A short buffer gets its capacity; the count stays whole. */
  picked[1] = 99;
  CHECK(ce_app_pick(e, 0, 0, 0, picked, 1) == 2 && picked[1] == 99);
  /* Out of range: all ones. */
  CHECK(ce_app_pick(e, 16, 0, 0, picked, 4) == UINT64_MAX);
  CHECK(ce_app_pick(e, 1000, 0, 0, NULL, 0) == UINT64_MAX);

  /* Rows near a rectangle and under a point. */
  uint32_t near[16];
  size_t n = ce_app_near(e, near, 16, 95, -5, 20, 20);
  CHECK(n >= 1);
  int found = 0;
  for (size_t i = 0; i < n && i < 16; ++i) found |= near[i] == 11;
  CHECK(found);
  uint32_t under[4];
  CHECK(ce_app_layers_under(e, under, 4, 105, 5, 1) == 1 && under[0] == 11);

  /* Bounds cover all content. */
  CHECK(ce_app_bounds(e, b));
  CHECK(b[0] == 0 && b[1] == 0 && b[2] == 210 && b[3] == 110);

  /* Boxes move rows; rows beyond the index are ignored. */
  uint32_t moved[2] = {11, 999};
  double boxes[12] = {500, 500, 10, 10, 0, 0, 0, 0, 1, 1, 0, 0};
  ce_app_boxes(e, moved, 2, boxes);
  CHECK(ce_app_hit(e, 505, 505, 1) == 11);
  CHECK(ce_app_hit(e, 105, 5, 1) == UINT64_MAX);
  /* Null arrays do nothing. */
  ce_app_boxes(e, NULL, 2, boxes);
  ce_app_items(e, 0, NULL, 2, NULL, "x", NULL, NULL);
  ce_app_items(e, 0, NULL, 2, two, NULL, NULL, NULL);
  CHECK(ce_app_hit(e, 505, 505, 1) == 11);
  ce_destroy(e);
}

static void negative_boxes_and_guides(void) {
  CeEngine* e = engine_with_rows(2);
  CHECK(e != NULL);
  if (!e) return;
  /* A box of width -10 at x 50 is reported from x 40, 10 wide. */
  CeAppItem it = rect_item(50, 0, -10, 5);
  it.kind = 11;
  it.nguides = 1;
  it.npoints = 2;
  const double guides[11] = {300, 2.7, 10, 4, 0, 2, 1, 0, 0, 1, 1};
  const double points[4] = {1, 2, 3, 4};
  ce_app_items(e, 0, NULL, 1, &it, "F", points, guides);
  double b[4];
  CHECK(ce_app_bounds(e, b));
  CHECK(b[0] == 40 && b[2] == 10 && b[1] == 0 && b[3] == 5);
  /* The item's share of the points runs past the array when the pointer is null: none taken, and
   * nothing fails. */
  it.npoints = 5;
  ce_app_items(e, 1, NULL, 1, &it, "G", NULL, guides);
  ce_destroy(e);
}

static void selection_carry_and_followers(void) {
  CeEngine* e = engine_with_rows(3);
  CHECK(e != NULL);
  if (!e) return;
  /* A box, and an arrow whose start is attached to it. */
  CeAppItem items[2] = {rect_item(0, 0, 50, 50), rect_item(100, 0, 50, 10)};
  items[1].kind = 7;
  ce_app_items(e, 0, NULL, 2, items, "box\narrow\t\tbox", NULL, NULL);
  uint32_t sel = 0;
  ce_app_select(e, &sel, 1);
  uint32_t carried[4] = {9, 9, 9, 9};
  size_t n = ce_app_carry(e, carried, 4);
  (void)n;
  uint32_t follow[4];
  CHECK(ce_app_followers(e, follow, 4) == 1 && follow[0] == 1);
  /* Null rows select nothing. */
  ce_app_select(e, NULL, 5);
  CHECK(ce_app_followers(e, follow, 4) == 0 || ce_app_carry(e, NULL, 0) == 0);
  /* Snap targets from null values are none. */
  ce_app_snap_targets(e, NULL, 3);
  const double pairs[4] = {1, 20, 0, 40};
  ce_app_snap_targets(e, pairs, 2);
  ce_destroy(e);
}

static void zoom(void) {
  const double cam[3] = {10, 20, 1};
  double out[3];
  ce_app_zoom(cam, out, 1000, 100, 50);
  CHECK(out[2] == 40);
  /* The board point under the view point stays put. */
  CHECK(fabs((cam[0] + 100 / cam[2]) - (out[0] + 100 / out[2])) < 1e-9);
  CHECK(fabs((cam[1] + 50 / cam[2]) - (out[1] + 50 / out[2])) < 1e-9);
  ce_app_zoom(cam, out, 0, 100, 50);
  CHECK(out[2] == 0.002);
  out[2] = -1;
  ce_app_zoom(NULL, out, 2, 0, 0);
  ce_app_zoom(cam, NULL, 2, 0, 0);
  CHECK(out[2] == -1);
}

static void grips(void) {
  CeEngine* e = engine_with_rows(1);
  CHECK(e != NULL);
  if (!e) return;
  CeAppItem it = rect_item(100, 100, 200, 100);
  ce_app_items(e, 0, NULL, 1, &it, "R", NULL, NULL);
  uint32_t row = 0;
  ce_app_select(e, &row, 1);
  const double cam[3] = {0, 0, 1};
  double frame[5] = {0, 0, 0, 0, 0};
  CHECK(ce_app_grip(e, NULL, 1, frame, 100, 100) == UINT32_MAX);
  /* A corner handle, with the selection frame's centre and half sizes. */
  uint32_t g = ce_app_grip(e, cam, 1, frame, 100, 100);
  CHECK(g <= 3);
  CHECK(frame[0] == 200 && frame[1] == 150 && frame[2] == 100 && frame[3] == 50);
  /* Far away: none. */
  CHECK(ce_app_grip(e, cam, 1, NULL, 700, 700) == UINT32_MAX);
  ce_destroy(e);
}

static void back_to_content(void) {
  CeEngine* e = engine_with_rows(1);
  CHECK(e != NULL);
  if (!e) return;
  /* View 800 x 600, inset 0, label 100 x 16. */
  double out[8];
  CHECK(ce_app_back_layout(e, out, 800, 600, 0, 100, 16) == 0);
  const double want[8] = {327, 560, 146, 32, 346, 576, 359, 568};
  CHECK(memcmp(out, want, sizeof want) == 0);
  /* A NaN inset counts as 0. */
  ce_app_back_layout(e, out, 800, 600, NAN, 100, 16);
  CHECK(out[1] == 560);

  /* No content: hidden, nothing to go back to. */
  const double cam[3] = {0, 0, 1};
  CHECK(ce_app_back_view(e, cam, 1, 1, 800, 600) == 0);
  CHECK(ce_app_back_view(e, NULL, 1, 1, 800, 600) == 0);
  double target[3] = {-1, -1, -1};
  CHECK(ce_app_back_target(e, target, 800, 600) == 0);
  CHECK(target[0] == 0 && target[1] == 0 && target[2] == 1);

  /* Content far off the view: the pill appears, and is pointed at. */
  CeAppItem it = rect_item(5000, 5000, 100, 100);
  ce_app_items(e, 0, NULL, 1, &it, "far", NULL, NULL);
  CHECK(ce_app_back_view(e, cam, 1, 0, 800, 600) == 0);  /* not asked to appear */
  CHECK(ce_app_back_view(e, cam, 1, 1, 800, 600) == 3);  /* shown, changed */
  CHECK(ce_app_back_view(e, cam, 1, 0, 800, 600) == 1);  /* stays shown */
  CHECK(ce_app_back_target(e, target, 800, 600) != 0);
  CHECK(target[0] < 5100 && target[0] + 800 / target[2] > 5000);
  /* Press inside, then release inside: 0x5 then 0xD (hover changed on the first). */
  CHECK(ce_app_back_pointer(e, 1, 400, 570) == 0x7);
  CHECK(ce_app_back_pointer(e, 2, 400, 570) == 0xD);
  /* A release outside after a press inside: pressed changes, no click. */
  ce_app_back_pointer(e, 1, 400, 570);
  uint32_t r = ce_app_back_pointer(e, 2, 10, 10);
  CHECK((r & 0x4) && !(r & 0x8));
  CHECK(ce_app_back_pointer(e, 3, 400, 570) == 0);
  /* Switched off: hidden again. */
  CHECK(ce_app_back_view(e, cam, 0, 1, 800, 600) == 2);

  /* Recent ids, cut to the buffer. */
  char ids[4] = {'x', 'x', 'x', 'x'};
  ce_app_back_recent(e, ids, 0);
  CHECK(ids[0] == 'x');
  ce_app_back_recent(e, ids, 4);
  CHECK(strlen(ids) <= 3);
  ce_destroy(e);
}

int main(void) {
  items_and_hits();
  negative_boxes_and_guides();
  selection_carry_and_followers();
  zoom();
  grips();
  back_to_content();
  return ce_report();
}
