#pragma once
// A box that holds a path shows it whole where it fits: its least width holds the text
// (up to `widest` pixels, whatever the font), and where the path is longer the box
// shows its start, the folder that says where the file goes.

class QLineEdit;

namespace tevra::ui {

void fitPathBox(QLineEdit* box, int widest = 440);

}  // namespace tevra::ui
