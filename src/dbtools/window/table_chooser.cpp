/*
 * Keeps two combo boxes and a field list in step: the database choice decides the tables, the
 * table choice decides the fields. A change flows downwards, through loadTables and then
 * TableChosen, with the names read over the session connection at that moment. The combo boxes
 * themselves hold the selection, so database() and table() return the text they show.
 */
#include "dbtools/window/table_chooser.h"

#include "dbtools/database_objects.h"
#include "dbtools/import_text.h"
#include "dbtools/window/field_list_box.h"
#include "session/session.h"
#include "ui/window_state.h"

#include <QComboBox>

namespace tevra::ui {
namespace {

QComboBox* makeList(const char* name, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setMinimumContentsLength(18);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return list;
}

// Lists are read from the server's own lists; a list that cannot be read stays empty
// (the statement that needs it then says what is wrong).
template <typename Read>
std::vector<std::string> readList(Read read) {
    try {
        return read(session().connection());
    } catch (const std::exception&) {
        return {};
    }
}

void fill(QComboBox* list, const std::vector<std::string>& names) {
    list->clear();
    for (const std::string& name : names) list->addItem(QString::fromStdString(name));
}

}  // namespace

TableChooser::TableChooser(QWidget* window, FieldListBox& fields)
    : QObject(window), fields_(fields), Combo1_(makeList("Combo1", window)), Combo2_(makeList("Combo2", window)) {
    // The activated signal comes from the user's pick, not from setCurrentIndex or a refill, so
    // code that selects an entry has to call TableChosen itself.
    connect(Combo1_, &QComboBox::activated, this, &TableChooser::DatabaseChosen);
    connect(Combo2_, &QComboBox::activated, this, &TableChooser::TableChosen);
}

std::string TableChooser::database() const { return Combo1_->currentText().toStdString(); }
std::string TableChooser::table() const { return Combo2_->currentText().toStdString(); }

void TableChooser::Initialise() {
    fill(Combo1_, readList([](DbConnection& c) { return serverDatabases(c, false); }));
    // findText gives -1 when the current database is not listed, and the first entry is taken
    // instead.
    const int current =
        Combo1_->findText(QString::fromStdString(sharedWindowState().currentDatabase), Qt::MatchExactly);
    Combo1_->setCurrentIndex(current >= 0 ? current : 0);
    loadTables();
    // loadTables has already selected the first table, yet its fields stay unloaded here; only a
    // remembered table found in this database brings them in.
    fields_.model().clear();
    const std::string& table = sharedWindowState().currentTable;
    const int chosen = table.empty() ? -1 : Combo2_->findText(QString::fromStdString(table), Qt::MatchExactly);
    if (chosen >= 0) {
        Combo2_->setCurrentIndex(chosen);
        TableChosen();
    }
}

void TableChooser::DatabaseChosen() {
    fields_.model().clear();
    // With no tables the field list stays as just cleared.
    if (loadTables()) TableChosen();
}

void TableChooser::TableChosen() {
    const std::string database = this->database(), table = this->table();
    // Without a table the server is not asked and an empty list is loaded.
    fields_.model().load(table.empty() ? std::vector<std::string>()
                                       : readList([&](DbConnection& c) { return tableColumns(c, database, table); }));
}

bool TableChooser::loadTables() {
    const std::string database = this->database();
    fill(Combo2_, database.empty() ? std::vector<std::string>()
                                   : readList([&](DbConnection& c) { return databaseTables(c, database); }));
    Combo2_->setCurrentIndex(Combo2_->count() > 0 ? 0 : -1);
    return Combo2_->count() > 0;
}

}  // namespace tevra::ui
