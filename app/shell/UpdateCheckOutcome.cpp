#include "app/shell/UpdateCheckOutcome.h"

#include "app/platform/Workspace.h"

#include <QMessageBox>
#include <QPushButton>

namespace tidewell {

QString UpdateCheckOutcome::text(const QString& runningVersion) const {
    switch (kind) {
    case Kind::upToDate:
        return QStringLiteral("Tidewell %1 is the newest version.").arg(runningVersion);
    case Kind::available:
        return QStringLiteral("Tidewell %1 is available. You are running %2.")
            .arg(version, runningVersion);
    case Kind::failed:
        return QStringLiteral("Could not check for updates: %1").arg(failure);
    case Kind::alreadyChecking:
        return QStringLiteral("A check for updates is already under way.");
    }
    return {};
}

void presentUpdateOutcome(const UpdateCheckOutcome& outcome, const QString& runningVersion,
                          Workspace& workspace, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setTextFormat(Qt::PlainText);
    box->setIcon(outcome.kind == UpdateCheckOutcome::Kind::failed ? QMessageBox::Warning
                                                                  : QMessageBox::Information);
    box->setText(outcome.text(runningVersion));
    if (outcome.kind == UpdateCheckOutcome::Kind::available && outcome.link) {
        box->setInformativeText(outcome.link->toString());
        QPushButton* open =
            box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
        const QUrl link = *outcome.link;
        QObject::connect(open, &QPushButton::clicked, box,
                         [&workspace, link] { workspace.openUrl(link); });
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    } else {
        box->addButton(QMessageBox::Ok);
    }
    box->open();
}

} // namespace tidewell
