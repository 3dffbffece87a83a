#include "pos_import/CopyMapping.h"

#include "pos_import/SqlConnection.h"

void mapDatabaseCopy([[maybe_unused]] SqlConnection &copy) {
#ifdef _WIN32
    // SQLite maps up to its build's limit (2 GB) and reads the rest as before.
    copy.execute("PRAGMA mmap_size = 2147418112");
#endif
    // Elsewhere a read is one cheap system call: the copy is read, and the memory the import
    // shows stays what it holds.
}
