// The forum window's frame.
#include "TFBBS.h"

#include "platform/Skin.h"
#include "platform/SkinForm.h"

// Null until a forum window is built and assigned here.
TFBBS* FBBS = nullptr;

TFBBS::TFBBS(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FBBS"));
    setWindowTitle(QStringLiteral("bbs"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setGeometry(320, 98, 481, 476);
    setStyleSheet(tarvel::platform::skin::styleSheet());
    suiForm1 = new tarvel::platform::SkinForm(this);
    suiForm1->setObjectName(QStringLiteral("suiForm1"));
    suiForm1->setCaption("bbs");
}

// Clears the global only when it points at this window, so another window assigned there later
// keeps its pointer.
TFBBS::~TFBBS()
{
    if (FBBS == this) {
        FBBS = nullptr;
    }
}
