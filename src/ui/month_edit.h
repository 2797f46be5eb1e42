#pragma once
// The month picker "MMM-yyyy". Besides the arrow keys, the month takes what a clerk
// types: its name ("Jan", "jul", or as much of it as tells it apart) or its number
// ("01", "1", "12"); a month typed whole moves on to the year.

#include <QDateEdit>
#include <QString>

namespace tevra::ui {

class MonthEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit MonthEdit(const QDate& date, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool typeMonth(const QString& key);
    // The month a typed text names, and whether nothing more can change it.
    struct Reading {
        int month = 0;
        bool whole = false;
    };
    Reading readNumber(const QString& typed) const;
    Reading readName(const QString& typed) const;

    QString typed_;
};

}  // namespace tevra::ui
