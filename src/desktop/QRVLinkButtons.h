#pragma once

class QAbstractButton;
class QString;

namespace QRVCommon::LinkButtons {

// Gives the button `link` (a web address, an IMDb id, a name) as its title, as far as a line across
// the screen shows it: a stored text of any length is measured and drawn only that far. The open
// functions below open the whole link.
void setLink(QAbstractButton *button, const QString &link);

// A button whose title is a link opens it through Links::openUrl, with alerts on the button's window:
// an IMDb id ("tt…" a title, else a person) or a web address ("http://" added when missing).
void openIMDBWithButton(QAbstractButton *button);
void openURLWithButton(QAbstractButton *button);

} // namespace QRVCommon::LinkButtons
