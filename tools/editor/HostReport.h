#pragma once
// What a host sees of the plug-in while its editor is used, printed one line per event for
// scripts that drive the editor: the edits the controller reports (begin, perform, end), the
// chain the controller's parameters describe, the chain the processor plays, and where its
// MORPH stands with the seeds of its sound and target and the target's chain (from its saved
// state). The edits
// reach the processor as parameter changes of a processed block, as in a real host.

#include "hostlib/PluginInstance.h"
#include "hostlib/ProcessBuffers.h"

#include <memory>
#include <ostream>
#include <string>

namespace tovik::editorhost {

class HostReport {
  public:
    HostReport(host::PluginInstance& instance, std::ostream& out);
    // Starts processing; false when the processor refuses the setup.
    bool start();
    // Prints the edits since the last step, processes one block with them, prints the chains
    // that changed.
    void step();

  private:
    std::string controllerChain() const;
    std::string processorChain() const;
    std::string processorMorph() const;

    host::PluginInstance& instance;
    std::ostream& out;
    std::unique_ptr<host::ProcessBuffers> buffers;
    size_t editsSeen = 0;
    std::string lastControllerChain;
    std::string lastProcessorChain;
    std::string lastProcessorMorph;
};

} // namespace tovik::editorhost
