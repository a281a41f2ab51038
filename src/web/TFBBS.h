// The forum posting window: created hidden at start-up, shown modally by the forum command.
#pragma once

#include <QWidget>

namespace tarvel::platform {
class SkinForm;
}

class TFBBS : public QWidget {
    Q_OBJECT
public:
    explicit TFBBS(QWidget* parent = nullptr);
    ~TFBBS() override;

    tarvel::platform::SkinForm* suiForm1;
};

// The one forum window of the process.
extern TFBBS* FBBS;
