// Renders the application's windows, light and dark (the tutorial, always dark, once), into PNG
// files, each in a plain title bar on a desktop background as a user sees it:
//   app_windows_screenshots OUTPUT_DIR

#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickItem>

#include <cstdio>

#include "app_windows_rig.h"
#include "stores/sqlite_reminder_store.h"

using jotwing::test::AppWindowsRig;

namespace {

void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The window's content under a title bar, with a shadow, on a desktop gradient.
bool save(QQuickWindow* window, const QString& path, bool dark) {
    const QImage content = window->grabWindow();
    if (content.isNull()) return false;
    const int bar = 34;
    const int pad = 36;
    const QSize frame(content.width(), content.height() + bar);
    QImage canvas(frame.width() + 2 * pad, frame.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient desktop(0, 0, canvas.width(), canvas.height());
    desktop.setColorAt(0, dark ? QColor(0x34, 0x3a, 0x46) : QColor(0xdc, 0xe3, 0xec));
    desktop.setColorAt(1, dark ? QColor(0x1e, 0x22, 0x2a) : QColor(0xb9, 0xc4, 0xd2));
    p.fillRect(canvas.rect(), desktop);
    const QRectF outer(pad, pad, frame.width(), frame.height());
    for (int i = 12; i > 0; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 5));
        p.drawRoundedRect(outer.adjusted(-i, -i + 6, i, i + 6), 10 + i, 10 + i);
    }
    QPainterPath shape;
    shape.addRoundedRect(outer, 10, 10);
    p.setClipPath(shape);
    p.fillRect(QRectF(outer.topLeft(), QSizeF(frame.width(), bar)), dark ? QColor(0x2e, 0x2e, 0x31) : QColor(0xe3, 0xe3, 0xe6));
    QFont font = p.font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(dark ? QColor(0xe8, 0xe8, 0xea) : QColor(0x30, 0x30, 0x33));
    p.drawText(QRectF(outer.left(), outer.top(), frame.width(), bar), Qt::AlignCenter, window->title());
    const QColor dots[] = {QColor(0xff, 0x5f, 0x57), QColor(0xfe, 0xbc, 0x2e), QColor(0x28, 0xc8, 0x40)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(dots[i]);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(outer.left() + 18 + 20 * i, outer.top() + bar / 2.0), 6, 6);
    }
    p.drawImage(QPointF(outer.left(), outer.top() + bar), content);
    p.end();
    return canvas.save(path);
}

} // namespace

int main(int argc, char** argv) {
    using namespace jotwing;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    AppWindowsRig rig;
    if (!rig.ready()) {
        std::fprintf(stderr, "could not start: %s\n", rig.whyNotReady().c_str());
        return 1;
    }
    QDir().mkpath(out);
    rig.xdotool({"mousemove", "0", "0"}); // no row under the pointer
    int failures = 0;
    auto shoot = [&](QQuickWindow* window, const QString& name, bool dark) {
        settle(500);
        const QString path = out + "/" + name + (dark ? "-dark" : "-light") + ".png";
        if (!window || !save(window, path, dark)) {
            std::fprintf(stderr, "could not save %s\n", qPrintable(path));
            ++failures;
            return;
        }
        std::printf("%s\n", qPrintable(path));
    };

    rig.addNotes({"Buy oat milk and coffee beans on the way home",
                  "Idea: a weekly review template with three questions — what went well, what did not, what to "
                  "change next week. Keep it short enough to fill in five minutes on Friday afternoon, before "
                  "the laptop closes.",
                  "Call the dentist about moving the appointment"});
    rig.addNotes({"# 2025-11-18\n\n\u2022 Standup moved to 9:30\n\u2022 Send the slides to Maria\n\u2022 Pick up the "
                  "parcel before six"},
                 true);
    rig.addNotes({"Book flights for the conference in Lisbon", "Zoë's café recommendation: Pastéis de Belém"});
    {
        SqliteReminderStore store(rig.root->files, rig.root->log);
        ReminderList inbox{"", "Jotwing Inbox", std::nullopt};
        if (auto defaultList = store.defaultListForNewReminders()) inbox.source = defaultList->source;
        store.saveList(inbox);
        auto add = [&](const char* title, const char* notes, int dayOffset, int hour) {
            Reminder r;
            r.title = title;
            if (notes) r.notes = notes;
            r.listIdentifier = inbox.identifier;
            if (dayOffset != 99) {
                const auto at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() +
                                                                     std::chrono::hours(24 * dayOffset));
                std::tm tm{};
                localtime_r(&at, &tm);
                r.dueDateComponents = DueDateComponents{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, hour, 0};
                if (hour < 0) r.dueDateComponents->hour = r.dueDateComponents->minute = std::nullopt; // a day
            }
            store.saveReminder(r);
        };
        add("Call mom", "Ask about the weekend and the garden", 1, 17);
        add("Pay the electricity bill", nullptr, -1, 9);
        add("Renew passport", "Photos, the old passport and the form from the website. The office opens at 8.", 9, 10);
        add("Pick up the dry cleaning", nullptr, 1, -1);
        add("Water the plants", nullptr, 99, 0);
    }

    for (bool dark : {false, true}) {
        rig.scheme->setOverride(dark);
        rig.windows->openSettings();
        QQuickWindow* settings = rig.waitForWindow("Jotwing Settings");
        shoot(settings, "settings", dark);
        if (auto* scroller = AppWindowsRig::item(settings, "scroller")) {
            // The reminders section, with the hour for reminders without a time.
            if (auto* hour = AppWindowsRig::item(settings, "dateOnlyReminderHour")) {
                auto* content = qvariant_cast<QQuickItem*>(scroller->property("contentItem"));
                const qreal y = content ? hour->mapToItem(content, QPointF(0, 0)).y() : 0;
                scroller->setProperty("contentY", std::max<qreal>(0, y - scroller->height() / 2));
                shoot(settings, "settings-reminders", dark);
            }
            scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
            shoot(settings, "settings-more", dark);
        }
        if (settings) settings->close();

        rig.windows->openNotesViewer();
        QQuickWindow* notes = rig.waitForWindow("Jotwing - All Notes");
        shoot(notes, "notes", dark);
        if (auto* list = AppWindowsRig::item(notes, "notesList")) {
            list->forceActiveFocus();
            list->setProperty("currentIndex", 1);
            QMetaObject::invokeMethod(list, "openMenuForCurrent");
            shoot(notes, "notes-menu", dark);
        }
        if (notes) notes->close();

        rig.windows->openRemindersViewer();
        QQuickWindow* reminders = rig.waitForWindow("Jotwing - Reminders");
        shoot(reminders, "reminders", dark);
        if (reminders) reminders->close();
    }

    rig.windows->showOnboarding([] {});
    QQuickWindow* tutorial = rig.waitForWindow("Welcome to Jotwing");
    auto* tutorialView = tutorial ? qvariant_cast<QObject*>(tutorial->property("view")) : nullptr;
    for (int page = 1; page <= 4 && tutorialView; ++page) {
        shoot(tutorial, "tutorial-" + QString::number(page), true);
        if (page < 4) QMetaObject::invokeMethod(tutorialView, "primaryAction");
    }
    settle(100);
    return failures == 0 ? 0 : 1;
}
