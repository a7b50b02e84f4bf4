// Whether the plug-in folders hold any VST 2.x plug-in at all, decided from
// the files alone: an ELF shared object ("*.so", at most a bundle's depth
// down) that exports a VST entry. Nothing is loaded to decide. GUI thread
// (it reads the folders list); bounded by a cap on the entries it looks at.
#pragma once

bool PluginFoldersHoldVstPlugin();
