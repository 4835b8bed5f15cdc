#pragma once

#include <QObject>

namespace tidewell {

// The detail page's one flag that a compose-file edit is running; every editor of the page
// reads it, so one edit at a time can start from the page.
class EditGate : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isApplying() const { return applying_; }
    void setApplying(bool applying) {
        if (applying_ != applying) {
            applying_ = applying;
            emit changed();
        }
    }

signals:
    void changed();

private:
    bool applying_ = false;
};

} // namespace tidewell
