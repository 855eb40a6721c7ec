#pragma once

class QAbstractButton;

namespace QRVCommon::LinkButtons {

// A button whose title is a link opens it through Links::openUrl, with alerts on the button's window:
// an IMDb id ("tt…" a title, else a person) or a web address ("http://" added when missing).
void openIMDBWithButton(QAbstractButton *button);
void openURLWithButton(QAbstractButton *button);

} // namespace QRVCommon::LinkButtons
