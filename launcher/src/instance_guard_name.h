/* The name of the single-instance guard the centre holds while it runs, one per logon session.
   A second start of the launcher finds it and brings the running centre forward instead; the
   setup and its uninstaller find it and ask for the centre to be closed before they change
   anything (scripts/windows_setup.nsi reads the #define line below, which must keep its form,
   and takes the C string's "\\" as the one backslash it stands for). */
#pragma once

#define Z47_INSTANCE_GUARD_NAME "Local\\Z47_SINGLE_INSTANCE_z47-linux-sistem-paketi"
