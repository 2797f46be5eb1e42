#pragma once
// A run copies, swaps and clears tables as if their rows lived in this server's own
// files. A table on an engine that keeps them elsewhere (SPIDER's data nodes, a
// FEDERATED or CONNECT table, a MERGE over other tables, BLACKHOLE) turns such a step
// into copies on the other side or into nothing: identification's copy of a SPIDER
// raw.raw wrote every record once more onto the nodes. Before a run changes anything
// it checks the engines of the tables it will touch.

#include <stdexcept>
#include <string>
#include <vector>

namespace tevra {

class DbConnection;

// A table of the run is on an engine that is not a local one.
class NonLocalEngine : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The engines whose rows live in the server's own files.
bool isLocalEngine(const std::string& engine);

// Throws NonLocalEngine, naming the table and its engine, when one of the tables
// ("database.table") that exists is not on MyISAM, Aria, InnoDB or MEMORY; a view
// counts as not local. Tables that do not exist are the run's own steps to deal
// with. Throws DbException when the server fails.
void requireLocalEngines(DbConnection& connection, const std::vector<std::string>& tables);

}  // namespace tevra
