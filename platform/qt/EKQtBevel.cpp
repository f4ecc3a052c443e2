/*
 * Sets up a sunken box frame that lets mouse input and focus pass by.
 */
#include "EKQtBevel.h"

TEKBevel::TEKBevel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Sunken);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}
