#pragma once

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class TestRun;

// The main window's controls that the keyboard's way through it needs.
struct KeyboardControls
{
    QWidget *window;
    const TestRun *run;
    QGroupBox *vid1, *vid2, *vid3, *vid4, *vid5;
    QLineEdit *snam;
    QComboBox *plist, *tlist, *nlist;
    QPushButton *ok2, *cancel, *choose1, *choose2, *choose3, *ok;
    QLineEdit *wrnum;
    QPushButton *nextq, *ok3;
    QWidget *DBGrid1;
    QCheckBox *chv;
    QAction *N3, *N4, *N6;
    QTimer *time, *time2;
};

// What a person who uses the keyboard alone needs of the main window, beside its tab orders:
// each view, once an action has shown it, puts the focus on its first field (an answer field
// with its number selected, so that the next number replaces it); and Enter presses the
// button that has the focus, else the view's default button. Connected after the handlers,
// so that it acts once each has run.
void connectKeyboard(const KeyboardControls &w);
