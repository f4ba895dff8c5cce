// The forty DB built-in functions of the knowledge-base language, in the handler shape of the
// runtime (arguments popped last first, one result pushed), and the installer that registers
// them, the engine's error reporter and the evaluator's work-area hooks.
#pragma once

#include "runtime/core/builtin_handlers.h"

namespace zant::table {

void fn_dbappend();
void fn_dbavg();
void fn_dbbottom();
void fn_dbcloseall();
void fn_dbclosedbf();
void fn_dbclosendx();
void fn_dbcount();
void fn_dbcountflds();
void fn_dbdelete();
void fn_dbdeleted();
void fn_dbexact();
void fn_dbgo();
void fn_dblocate();
void fn_dbmax();
void fn_dbmin();
void fn_dbmkdbf();
void fn_dbmkndx();
void fn_dbnext();
void fn_dbpack();
void fn_dbprev();
void fn_dbrecall();
void fn_dbreccount();
void fn_dbrecno();
void fn_dbreindex();
void fn_dbreplace();
void fn_dbrnum();
void fn_dbrseek();
void fn_dbrstr();
void fn_dbseek();
void fn_dbseldbf();
void fn_dbselndx();
void fn_dbskip();
void fn_dbstd();
void fn_dbstruct();
void fn_dbsum();
void fn_dbtop();
void fn_dbusedbf();
void fn_dbusendx();
void fn_dbvar();
void fn_dbzap();

// The work-area save stack shared with the runtime (DBrseek selects another table for its seek
// between the two): save pushes the current table, raising 510 "Stack overflow" and giving false
// when its 50 entries are in use; restore makes the table on top current again, raising 509
// "Stack underflow" when it is empty. Every run starts with it empty.
[[nodiscard]] bool save_work_area();
void restore_work_area();

// The registration table of the DB built-ins.
runtime::HandlerTable db_handlers();

// Registers the handlers by their function-table index, routes engine errors to the run's
// message line and last error, ends the program on the engine's fatal errors, keeps the keyboard
// live while a lock held by another program is waited for, closes every table when the program
// exits, and gives the evaluator the work areas for table-field references.
void install_table_handlers();

}  // namespace zant::table
