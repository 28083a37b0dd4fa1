#pragma once
// FILE.png --scale S [--details 0|1] [--character N] [--frame F] [--scene] [--popup 0|1]
// [--about 0|1] [--browser 0|1] [--hover TARGET]: paints the editor panel (or, with --scene, the
// character's scene alone) into a PNG without any window system, so the panel can be looked at
// without a host. argv[0] is the command's name. Returns the process exit status.
int panelRenderCommand(int argc, char** argv);
