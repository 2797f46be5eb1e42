#include "cdrtables/filter_marking.h"

namespace tevra {

void markFilteredCalls(TaskRunner& runner, const CdrRunValues& values) {
    if (!runner.ticked(cdr_rows::kFilter)) {
        runner.markSkipped(cdr_rows::kFilter);
        return;
    }
    std::string table = "cdr." + values.tableName;
    runner.writeLogLine("Resetting Filter Entries in the CDR Table");
    runner.showProgress("8b", "Resetting Filter Entries");
    runner.execute("update " + table + " set cyc=null");
    runner.writeLogLine("Reset OVer");
    // The calling number alone decides; the exchange is not compared.
    runner.runTask(cdr_rows::kFilter, "update " + table + " a, cdrhome.filter b set a.cyc=b.cyc where a.calling_id=b.dn",
                   "Filtering CDR");
}

}  // namespace tevra
