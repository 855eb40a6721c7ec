/*
 * Holds the interface's virtual destructor, so content views can be deleted through it.
 */
#include "views/controls/QRVContentView.h"

QRVContentView::~QRVContentView() = default;
