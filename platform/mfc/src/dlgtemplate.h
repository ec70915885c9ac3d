// Dialog templates (toolkit headers; not installed).
#pragma once
#include "mfcinternal.h"

#include <QFont>

#include <string>
#include <vector>

enum class DlgKind { Label, Button, Check, Field, Spin, Grid, Group };

struct DlgControl {
    DlgKind kind = DlgKind::Label;
    int id = -1;
    std::string cls;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
    bool samePlace = false; // takes the place of the control before it
    std::vector<DlgControl> children; // of a group, laid out inside it
};

struct DlgTemplate {
    std::string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    int width = 0; // wished client size, 0 for what the controls need
    int height = 0;
    int fontPoints = 0;
    std::string fontFace;
    std::vector<DlgControl> controls;
    std::vector<size_t> columnBreaks; // indexes of controls that start a column
    int clientWidth = 0; // after layout
    int clientHeight = 0;
};

// TEXT is a DIALOG block after its name: "caption" styles, SIZE w h,
// FONT points "face", then the controls up to END.
bool mvxParseDialog(const std::string& text, const char* name, DlgTemplate& out,
                    std::string* error);
// Places every control: label and field rows, groups, stacked checks and
// radios, grids stretched to the wished height, a button row at the end.
void mvxLayoutDialog(DlgTemplate& d);
QFont mvxDialogFont(const DlgTemplate& d);
