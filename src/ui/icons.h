#pragma once
// The program's own pictures, painted at start-up: the toolbar pictures (numbered as
// in the image lists ilToolBar/ildToolbar), the banner, the workspace tile, the
// program icon and the login picture.

#include <QIcon>
#include <QPixmap>

namespace tevra::ui {

// Picture numbers of the toolbar image lists.
enum class Picture {
    Connect = 1,
    Disconnect,
    NewDatabase,
    NewTable,
    EmptyTable,
    DropDatabase,
    DropTable,
    MakeCdrTable,
    MorvilOven,
    SelectCdr,
    About,
    Query,
    ImportText,
    ExploreDatabase,
    ExportData,
};

// A toolbar picture at `size` pixels; `disabled` gives the greyed picture of ildToolbar.
QPixmap toolbarPicture(Picture picture, int size, bool disabled = false);
// Normal and greyed pictures together, at 24 and 48 pixels.
QIcon toolbarIcon(Picture picture);

// imgCaption: the banner picture on the white strip.
QPixmap bannerPicture();
// imgPagoda: the tile repeated over the workspace.
QPixmap backgroundTile();
// The program icon (window icon, desktop entry).
QPixmap programPicture(int size);
QIcon programIcon();
// Image1 of the login window.
QPixmap loginPicture(int size);

}  // namespace tevra::ui
