#pragma once

class RemoteModel;

// The sixteen panels in four columns, walked from the panel table and drawn
// with the control kit. Holds nothing but the model. Main thread, inside a
// window's frame.
class PanelEditorView {
public:
    static void draw(RemoteModel& model);
};
