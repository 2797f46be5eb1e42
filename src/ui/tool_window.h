#pragma once
// The base of every tool window inside the main window's workspace: no frame of its
// own, a title band in the title colour with an "X" button (cmdHide) that only hides
// the window.

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace tevra::ui {

class ToolWindow : public QWidget {
    Q_OBJECT
public:
    // `name` is the window's name ("mdiMorvil", "mdiMKCDR", ...), also its objectName.
    ToolWindow(const QString& name, const QString& title, QWidget* parent = nullptr);

    // The layout below the title band, for the window's own controls.
    QVBoxLayout* body() const { return body_; }
    // The background of the title band (the session's title colour).
    void setTitleColour(const QColor& colour);

    // "X": hides the window unless canHide() says no (a run in progress).
    virtual bool canHide() const { return true; }
    // Closing actions, run when ShowForm unloads the window. True when the window may
    // be deleted now. ShowForm never ends a run: a window whose run is in progress
    // answers false, and the main window then hides it; the window deletes itself
    // (deleteLater) once its run has ended, and its frame goes with it.
    virtual bool unloadWindow() { return true; }
    // ShowForm of a window that it unloaded (or "X" hid) while its run went on: true
    // when the run still goes on, and the window is then shown again as it is, with
    // the run's progress and its Stop, instead of a fresh one.
    virtual bool takeBack() { return false; }

    // Hides the window, or the workspace frame it sits in.
    void hideWindow();
    // "X", and ShowForm unloading the window: hidden while its run may go on.
    void putAway();
    // Put away and not shown since: a message of its run then names the window, since
    // it pops up over another one.
    bool isPutAway() const { return putAway_; }

signals:
    void hidden();

protected:
    // The title band's label (a window may give it its own font).
    QLabel* titleLabel() const { return lblTitle_; }
    void onHide();
    // A thin edge in the title colour: the window has no frame of its own.
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* band_;
    QColor edge_;
    QLabel* lblTitle_;
    QPushButton* cmdHide_;
    QVBoxLayout* body_;
    bool putAway_ = false;
};

}  // namespace tevra::ui
