#pragma once

// SQLite opens the files it reads by their paths, itself. After this call its opens never wait
// on a FIFO and never open a FIFO, a socket or a device (save its own source of randomness), so
// a database path checked to be a regular file and swapped for a FIFO just after still cannot
// hang a reading: the open fails with SQLite's "unable to open database file". Once per
// process, before files are opened; later calls do nothing. No effect on Windows, where a
// file's path cannot lead to a FIFO.
void guardSqliteOpens();
