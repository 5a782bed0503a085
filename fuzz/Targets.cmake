# The fuzz targets, each built from fuzz/<name>.cpp, the project libraries each one links and the
# repository samples it starts from besides fuzz/seeds/<name> (globs below the source folder);
# shared by the libFuzzer build and the replay tests.
set(QUILLON_FUZZ_TARGETS
    fuzz_firmware_file
    fuzz_replies
    fuzz_device_parameters
    fuzz_sim_state_file
    fuzz_sim_intel_hex
    fuzz_udev_rule
    fuzz_station_profile)
set(fuzz_firmware_file_LIBRARIES quillon_protocol sim)
set(fuzz_firmware_file_SAMPLES samples/Vellmar/UpdateFiles/*/*.kmx
    "samples/Vellmar/Update Files/*/*.kmx" "samples/Vellmar/Update Files/*/*.kdx")
set(fuzz_replies_LIBRARIES quillon_protocol)
set(fuzz_device_parameters_LIBRARIES bridgeupdate_core)
set(fuzz_device_parameters_SAMPLES samples/deviceparameters.txt)
set(fuzz_sim_state_file_LIBRARIES sim)
set(fuzz_sim_state_file_SAMPLES samples/sim/*.json)
set(fuzz_sim_intel_hex_LIBRARIES sim)
set(fuzz_sim_intel_hex_SAMPLES ${fuzz_firmware_file_SAMPLES})
set(fuzz_udev_rule_LIBRARIES platform_usbpath)
set(fuzz_udev_rule_SAMPLES packaging/*.rules)
set(fuzz_station_profile_LIBRARIES quillon_station)

# The sample files of a target, found when the project is configured.
function(quillon_fuzz_samples name result)
  set(files)
  foreach(pattern IN LISTS ${name}_SAMPLES)
    file(GLOB matches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${pattern}")
    list(APPEND files ${matches})
  endforeach()
  set(${result} ${files} PARENT_SCOPE)
endfunction()
