// The options as the options view shows and saves them.
#include "session/session.h"

#include "catalogue/database.h"
#include "catalogue/roomoptions.h"
#include "common/failure.h"
#include "common/intparse.h"
#include "options/optionsfile.h"

namespace {

// A flag line: any number but 0 is on; anything that is not a number fails.
bool readFlag(OptionLines &lines)
{
    return toInteger(lines.next()) != 0;
}

const QString roomOptionsAreTheTeachers
    = QStringLiteral("Параметры тестирования в этом классе задаёт учитель на сервере командой "
                     "«testdb options»: здесь они не сохраняются.");

} // namespace

void Session::readOptions(Options &shown) const
{
    OptionLines lines(m_database.get(), optionsPath());
    shown.questionLimit = readFlag(lines);
    shown.secondsPerQuestion = lines.next();
    shown.testLimit = readFlag(lines);
    shown.minutesPerTest = lines.next();
    shown.showVerdict = readFlag(lines);
}

Session::Options Session::defaultOptions()
{
    return { defaultPerQuestionLimit, defaultSecondsPerQuestion, defaultPerTestLimit,
        defaultMinutesPerTest, defaultShowVerdict };
}

// The view shows first; then its controls take the options one line at a time.
void Session::showOptions(Options &shown)
{
    emit viewShown(View::Options);
    readOptions(shown);
}

// A grading room's options are its server's: a PC changes nothing there.
void Session::saveOptions(const Options &options)
{
    if (m_database && roomoptions::kept(*m_database))
        throw Failure(roomOptionsAreTheTeachers);
    saveOptionsFile(optionsPath(),
        optionsFileContent(options.questionLimit, options.secondsPerQuestion, options.testLimit,
            options.minutesPerTest, options.showVerdict));
}
