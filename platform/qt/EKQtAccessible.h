#pragma once

// What assistive technology reads from the client's controls.

// Drop-down lists that are not editable are named by their accessible name,
// or else by the label whose buddy they are, as every other control is; only
// a list without either is named by its selected entry. Qt's own interface
// names every drop-down list by its selected entry on this platform, so that
// a screen reader says "Česká republika" where the field is "Country". The
// selected entry stays the list's value.
//
// Installed once for the process; lists whose accessible interface was asked
// for before keep the one they had, so this runs before the first list is
// made (the login window and the code-list combo call it).
void InstallAccessibleComboNames();
