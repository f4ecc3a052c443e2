#pragma once

#include <QFrame>

// A frame drawn behind other controls: it takes no input and no focus.
class TEKBevel : public QFrame
{
    Q_OBJECT

public:
    explicit TEKBevel(QWidget *parent = nullptr);
};
