#include "cdrtables/filter_marking.h"

#include "cdrtables/server_tuning.h"

#include <optional>

namespace tevra {

void markFilteredCalls(TaskRunner& runner, const CdrRunValues& values, bool markedAtLaunch) {
    if (!runner.ticked(cdr_rows::kFilter)) {
        runner.markSkipped(cdr_rows::kFilter);
        return;
    }
    std::string table = "cdr." + values.table.name();
    runner.writeLogLine("Resetting Filter Entries in the CDR Table");
    runner.showProgress("8b", "Resetting Filter Entries");
    // A table the launch has just written holds no earlier marks.
    if (!markedAtLaunch && anyRowWhere(runner.connection(), table, "cyc is not null"))
        runner.execute("update " + table + " set cyc=null");
    runner.writeLogLine("Reset OVer");
    if (markedAtLaunch) {
        runner.writeLogLine("Filtering Done in One Pass with Level 4");
        runner.runTask(
            cdr_rows::kFilter, [] {}, "Filtering CDR");
        return;
    }
    // The calling number alone decides; the exchange is not compared. Each call probes
    // an in-memory copy of the filter when one can be made.
    std::optional<ProbeTable> probe =
        ProbeTable::make(runner.connection(), "raw.probe_filter", "cdrhome.filter", "dn", "dn,cyc");
    runner.runTask(cdr_rows::kFilter,
                   "update " + table + " a, " + (probe ? probe->name() : std::string("cdrhome.filter")) +
                       " b set a.cyc=b.cyc where a.calling_id=b.dn",
                   "Filtering CDR");
}

}  // namespace tevra
