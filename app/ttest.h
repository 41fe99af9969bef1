#pragma once

#include "common/beside.h"
#include "session/session.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class AutoLabel;
class UpDown;
class Database;
class ResultsGrid;
struct ResultRow;
class Trek;
struct KeyboardControls;

// The main window: a view over the session, which owns the database, the run and the timers.
// Its handlers forward what the person does to the session; what the session says, it shows.
class TTest : public QMainWindow
{
    Q_OBJECT

public:
    // Whole builds every control at once. ShownFirst builds what the name view shows (and the
    // subject list that FormCreate fills) and leaves the test, results and options views, and
    // the connections of every handler, to the event loop's first turn: the window then shows
    // sooner, and no one can tell.
    enum class Construction { Whole, ShownFirst };

    // Builds the window and opens the database in dataDir; throws Failure when it cannot.
    // Runs FormCreate at the end (its own errors go to the error box). Shown first on a
    // server, it opens the database beside the event loop instead, runs FormCreate then and
    // says so with opened() or openFailed(); until then no handler answers.
    explicit TTest(const QString &dataDir = QStringLiteral("data"), QWidget *parent = nullptr,
        Construction construction = Construction::Whole);
    ~TTest() override;

    bool isOpen() const { return m_session->isOpen(); }

    // The maker window: made hidden when first asked for, then kept as long as this window.
    Trek *makerWindow();

    // The session under the window: what the person does goes to it, what it says shows.
    Session &session() const { return *m_session; }

signals:
    // The database that the window opens beside the event loop is open, FormCreate has run.
    void opened();
    // It could not be opened: the kind of error and the engine's message.
    void openFailed(const QString &text);

private:
    // The database opened beside the event loop: opens the query and table objects on it and
    // runs FormCreate (called on the window's thread once the opening has ended).
    void databaseOpened();
    // The opening of the database, for a thread of its own; with told, the window is told
    // once it is open or has failed.
    std::function<std::unique_ptr<Database>()> opening(bool told);
    // Runs a handler; an error it does not catch is shown in the error box.
    void guard(void (TTest::*handler)());

    // The design's handlers: each forwards what the person did to the session.
    void FormCreate();
    void ok2Click();
    void cancelClick();
    void ok3Click();
    void N3Click();
    void N5Click();
    void choose1Click();
    void choose2Click();
    void choose3Click();
    void okClick();
    void nextqClick();
    void N4Click();
    void N6Click();
    void saveClick();
    void otmenaClick();
    void N1Click();
    void Merovan1Click();

    void createViews();
    // The views that the start does not show, then the handlers' connections.
    void createHiddenViews();
    void createNameView();
    void createChoiceView();
    void createTestView();
    void createResultsView();
    void createOptionsView();
    void createMenu();
    void createStatusBar();
    void connectHandlers();
    void connectHandlersOnceReady();
    // Opens the query and table objects on the database and runs FormCreate.
    void startOnDatabase(std::unique_ptr<Database> opened);
    void showResults();
    void openDatabase(std::unique_ptr<Database> opened);

    // What the session and its run say, shown (app/sessionview.cpp).
    void connectSession();
    void connectTestView();
    void connectNotices();
    void connectRun();
    void showView(Session::View view);
    QComboBox *choiceList(Session::ChoiceStep list) const;
    void resetChoice();
    void choose(Session::ChoiceStep step);
    void showStepChosen(Session::ChoiceStep step);
    void showQuestionCount();
    void showRightCount();
    void readyAnswerControls();
    void showAnswers(const QStringList &texts);
    void showCompleted(const ResultRow &row);
    void showOutageNotice(Session::Awaiting what);
    Session::Options shownOptions() const;
    void showOptions(const Session::Options &options);

    // Status bar panels 0..3.
    void setPanel(int index, const QString &text);
    QString panel(int index) const;
    KeyboardControls keyboardControls();

    Session *const m_session;

    // Views.
    QGroupBox *vid1 = nullptr; // test choice
    QGroupBox *vid2 = nullptr; // test
    QGroupBox *vid3 = nullptr; // name
    QGroupBox *vid4 = nullptr; // results
    QGroupBox *vid5 = nullptr; // options

    // Name view.
    QLabel *Label9 = nullptr;
    QLineEdit *snam = nullptr;
    QLabel *Label7 = nullptr;
    QLineEdit *nam = nullptr;
    QPushButton *ok2 = nullptr;

    // Test choice view.
    QLabel *Label1 = nullptr;
    QComboBox *plist = nullptr;
    QPushButton *choose1 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *tlist = nullptr;
    QPushButton *choose2 = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *nlist = nullptr;
    QPushButton *choose3 = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;

    // Test view.
    AutoLabel *vopros = nullptr;
    QLabel *Label4 = nullptr;
    AutoLabel *var1 = nullptr;
    QLabel *Label5 = nullptr;
    AutoLabel *var2 = nullptr;
    QLabel *Label6 = nullptr;
    AutoLabel *var3 = nullptr;
    QLabel *Label10 = nullptr;
    QLabel *Label11 = nullptr;
    QLineEdit *wrnum = nullptr;
    UpDown *UD = nullptr;
    QPushButton *nextq = nullptr;
    QPushButton *ok3 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *mark = nullptr;
    QLabel *Label16 = nullptr;
    QLabel *Label15 = nullptr;
    QLabel *Label17 = nullptr;
    AutoLabel *Label12 = nullptr;
    QLabel *Label18 = nullptr;
    AutoLabel *Label13 = nullptr;

    // Results view.
    ResultsGrid *DBGrid1 = nullptr;

    // Options view.
    QLabel *Label14 = nullptr;
    QCheckBox *chv = nullptr;
    QLineEdit *timev = nullptr;
    UpDown *UpDown1 = nullptr;
    QCheckBox *cht = nullptr;
    QLineEdit *timet = nullptr;
    UpDown *UpDown2 = nullptr;
    QCheckBox *res = nullptr;
    QPushButton *save = nullptr;
    QPushButton *otmena = nullptr;

    // Status bar panels 0..3.
    QLabel *panels[4] = {};

    // Main menu.
    QMenu *N2 = nullptr;
    QAction *N3 = nullptr;
    QAction *N4 = nullptr;
    QAction *N6 = nullptr;
    QAction *N5 = nullptr;
    QAction *N1 = nullptr;
    QAction *Merovan1 = nullptr;

    // "Результат сохранён" over the status bar for a few seconds when a kept row was stored:
    // seen without a box to close, and the panels underneath keep their texts.
    QLabel *savedNotice = nullptr;
    // In the test view while the server cannot be reached: no box to close, the question and
    // the answer typed stay.
    QLabel *outageNotice = nullptr;

    std::optional<Beside<std::unique_ptr<Database>>> m_opening;
    bool m_handlersConnected = false;
    std::unique_ptr<Trek> rek;
};
