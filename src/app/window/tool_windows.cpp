/*
 * Turns a tool window's name into a new window object and lists the names that can be asked for.
 * The two functions share no table: the if chain and the list repeat the same names by hand and
 * have to be changed together. screenshotNames() builds on the list, so a window missing there is
 * refused by writeScreenshot even though createToolWindow could make it.
 */
#include "app/window/tool_windows.h"

#include "app/window/about_window.h"
#include "app/window/login_window.h"
#include "audit/window/audit_window.h"
#include "cdrtables/window/cdrsel_window.h"
#include "cdrtables/window/mkcdr_window.h"
#include "cdrtables/window/spl_window.h"
#include "dbtools/window/explorer_window.h"
#include "dbtools/window/export_window.h"
#include "dbtools/window/import_window.h"
#include "dbtools/window/new_database_window.h"
#include "dbtools/window/new_table_window.h"
#include "dbtools/window/query_window.h"
#include "extraction/window/morvil_window.h"
#include "refdata/window/chkdb_window.h"
#include "refdata/window/update_cug_window.h"
#include "refdata/window/update_filter_window.h"
#include "ui/tool_window.h"

namespace tevra::ui {

// Names are compared exactly, case included, so "mdilogin" gives nullptr. Each call makes another
// window and keeps no pointer to it, which leaves the object to the caller. The host is passed on
// just to the windows whose constructors take one.
ToolWindow* createToolWindow(const QString& name, WindowHost& host) {
    if (name == QLatin1String("mdiLogin")) return new LoginWindow(host);
    if (name == QLatin1String("mdiAbout")) return new AboutWindow();
    if (name == QLatin1String("mdiMorvil")) return new mdiMorvil();
    if (name == QLatin1String("mdiMKCDR")) return new mdiMKCDR();
    if (name == QLatin1String("mdiSPL")) return new mdiSPL();
    if (name == QLatin1String("mdiCDRSEL")) return new mdiCDRSEL();
    if (name == QLatin1String("mdiAudit")) return new mdiAudit();
    if (name == QLatin1String("mdiExp")) return new mdiExp(host);
    if (name == QLatin1String("mdiQ")) return new mdiQ();
    if (name == QLatin1String("mdiITF")) return new mdiITF();
    if (name == QLatin1String("mdiET")) return new mdiET();
    if (name == QLatin1String("mdiNewDB")) return new mdiNewDB(host);
    if (name == QLatin1String("mdiNewTb")) return new mdiNewTb(host);
    if (name == QLatin1String("mdiChkDB")) return new mdiChkDB();
    if (name == QLatin1String("mdiUpdateCUG")) return new mdiUpdateCUG();
    if (name == QLatin1String("mdiUpFil")) return new mdiUpFil();
    return nullptr;
}

// The order here is the order in which writeScreenshot's error message names the tool windows.
QStringList toolWindowNames() {
    QStringList names{QStringLiteral("mdiLogin"), QStringLiteral("mdiAbout"), QStringLiteral("mdiMorvil"),
                      QStringLiteral("mdiMKCDR"), QStringLiteral("mdiNewDB"), QStringLiteral("mdiNewTb"),
                      QStringLiteral("mdiITF"),   QStringLiteral("mdiET"),    QStringLiteral("mdiExp"),
                      QStringLiteral("mdiQ")};
    names << QStringLiteral("mdiChkDB") << QStringLiteral("mdiUpdateCUG") << QStringLiteral("mdiUpFil");
    names << QStringLiteral("mdiSPL") << QStringLiteral("mdiCDRSEL") << QStringLiteral("mdiAudit");
    return names;
}

}  // namespace tevra::ui
