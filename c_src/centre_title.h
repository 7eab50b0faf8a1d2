/* The centre's window title, as both deliverables spell it: the module sets it (followed by
   " — " and the credits line), and the Windows launcher looks for a running centre by it. */
#pragma once

#define Z47_CENTRE_TITLE "Z47 Masaüstü Araçları 5'i 1 Arada Kurulum Merkezi"
