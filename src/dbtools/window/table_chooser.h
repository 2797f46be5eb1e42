#pragma once
// The database and table lists of "Import Text File" and "Export Data" (Combo1 and
// Combo2) and the field list they fill, on the session connection. The lists open on
// the session's current database and table; picking a database loads its tables and
// the first table's fields, picking a table loads its fields, all ticked.

#include <QObject>
#include <QString>

#include <string>

class QComboBox;

namespace tevra::ui {

class FieldListBox;

class TableChooser : public QObject {
    Q_OBJECT
public:
    TableChooser(QWidget* window, FieldListBox& fields);

    QComboBox* databaseList() const { return Combo1_; }
    QComboBox* tableList() const { return Combo2_; }
    std::string database() const;
    std::string table() const;

    // The current database (or the first) and its tables; the fields of the current
    // table when one is set, else an empty field list until a table is picked.
    void Initialise();
    // A database picked: its tables, the first one chosen with its fields.
    void DatabaseChosen();
    // A table picked: its fields.
    void TableChosen();

private:
    // Lists the tables of the chosen database; true when there is one.
    bool loadTables();

    FieldListBox& fields_;
    QComboBox* Combo1_;
    QComboBox* Combo2_;
};

}  // namespace tevra::ui
