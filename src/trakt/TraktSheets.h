#pragma once

#include <functional>

class QJsonObject;
class QUrl;
class QWidget;

// The windows the Trakt manager opens, made by the program's views so that the Trakt library
// holds no widgets: the sign-in sheet and the account sheet. Main thread only.
class TraktSheets {
public:
    virtual ~TraktSheets();

    // Shows the authorize page on `parent` and calls `done` once with the caught redirect address,
    // or an empty address when the user closed the sheet.
    virtual void presentSignIn(QWidget *parent, std::function<void(const QUrl &)> done) = 0;
    // Closes the sign-in sheet while it is shown; its `done` then runs with an empty address.
    virtual void closeSignIn() = 0;
    // Shows the account sheet on `parent` for the answer of Trakt's "users/settings".
    virtual void presentAccount(QWidget *parent, const QJsonObject &settings) = 0;
};
