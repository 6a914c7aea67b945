/* The engine's C interface: the only door through which the shell and any outside program reach
 * the native libraries. Include this one header; it includes every family.
 *
 * Families (each in its own header, one section per group of exports):
 *   ce_base.h       Call frame: the rules every export keeps, freeing returned strings and
 *                   arrays, the shell's text measure and baseline callbacks.
 *   ce_core.h       Board session: open a board, run operations, undo and redo, kept edits,
 *                   read the board back, board files and migration, drop and move placement.
 *   ce_workspace.h  Workspace and board moves: the tree of boards and folders, naming requests,
 *                   where a moved board is saved.
 *   ce_convert.h    Converters: imports, links, media probing, SVG, export plans, shape
 *                   networks, connector routes.
 *   ce_plan.h       Planning and measuring: import placement, drag measures, picture facts.
 *   ce_render.h     Canvas renderer: the engine handle and its render thread, the element table
 *                   and its edits, hit and selection queries, statistics and read-back.
 *   ce_app.h        Canvas input: input events and their answers, the board index the input
 *                   state machine hit-tests against, picking, carrying and back to content.
 *   ce_vector.h     Vector and line geometry: vector outlines as SVG, line and arrow outlines
 *                   for the rasteriser and the renderer.
 *   ce_tel.h        Usage statistics: what the shell reports of its use.
 *
 * Compiles as C11 and as C++. */
#ifndef ZEFRA_ENGINE_CE_H
#define ZEFRA_ENGINE_CE_H

#include "zefra_engine/ce_app.h"
#include "zefra_engine/ce_base.h"
#include "zefra_engine/ce_convert.h"
#include "zefra_engine/ce_core.h"
#include "zefra_engine/ce_plan.h"
#include "zefra_engine/ce_plugin.h"
#include "zefra_engine/ce_render.h"
#include "zefra_engine/ce_tel.h"
#include "zefra_engine/ce_vector.h"
#include "zefra_engine/ce_workspace.h"

#endif
