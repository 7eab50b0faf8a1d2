/* The record the Windows launcher leaves for the centre of the Qt settings it decided for the
   centre's window in place of the user's: an attribute of sys, a dict {variable: (the user's
   value, the launcher's value)}, holding only variables the user had set to another value.  The
   bootstrap script writes it (launcher/src/bootstrap_script.cpp); the centre reads it whenever it
   starts a tool, so that the tool gets the user's value back (c_src/process.hpp). */
#pragma once

#define Z47_REPLACED_SETTINGS "_z47_replaced_settings"
