#pragma once

class SqlConnection;

// Has SQLite read the import's own copy of the database through a memory mapping. On Windows
// every page SQLite reads is otherwise a ReadFile call of its own, and those calls, not the
// bytes, were most of the import's time under Wine (a quick_check of a 79 MB copy: 1.5 s read,
// 0.02 s mapped). Only for a file that no other program writes or shrinks: the point-of-sale
// program's own file is never mapped, so its writes are never refused because of a mapping.
void mapDatabaseCopy(SqlConnection &copy);
