#pragma once
// What the server reports of the statement that a connection runs, for the statements
// that report it (building an index, altering a table).

#include <string>

namespace tevra {

class DbConnection;

// "stage 1 of 2  34 %", read over `watcher` (another connection of the same user);
// empty when the server reports nothing for that connection's statement.
std::string serverProgress(DbConnection& watcher, unsigned long connectionId);

}  // namespace tevra
