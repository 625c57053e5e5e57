#pragma once
// Factory data per model: what a device of the model set in ModelFlags and
// Firmware holds when it leaves the factory and has been in use a while.
// Each model gets the setup bytes its own fields mean (plain, TV, MPX; before
// and from firmware 3.2), source-dependent presets on three distinct slots,
// user presets that differ from the factory ones and a modified preset on
// air, so that a tool that resets a selection or mixes up a byte shared by
// two models changes something visible.

class TSimDevice;

// Replaces the device's setup, presets and station name with the factory data
// of its model; RDS blocks, identity, passcode and flash stay.
void LoadFactoryData(TSimDevice& device);
