#pragma once

// The maker's logo, drawn in code: one picture for the login and about windows.

#include <QPixmap>
#include <QSize>

// The logo fitted into size (its proportions kept, at the left), transparent
// around it, at twice the resolution for sharp edges on dense screens.
QPixmap DrawLogo(const QSize &size);
