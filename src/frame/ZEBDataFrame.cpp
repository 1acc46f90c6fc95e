#include "frame/ZEBDataFrame.h"

// The class's one out-of-line member: its virtual table lives here.
ZEBDataFrame::~ZEBDataFrame() = default;
