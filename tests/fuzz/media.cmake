# vond_fuzz_image_decoders: JPEG, PNG, GIF, BMP and EXIF from arbitrary bytes.
# vond_fuzz_xml_reader: the XML reader, whole and in pieces.
vond_add_fuzzer(vond_fuzz_image_decoders ${CMAKE_CURRENT_SOURCE_DIR}/ImageDecodersFuzzer.cpp)
target_link_libraries(vond_fuzz_image_decoders PRIVATE vond_platform_media)
vond_add_fuzzer(vond_fuzz_xml_reader ${CMAKE_CURRENT_SOURCE_DIR}/XmlReaderFuzzer.cpp)
target_link_libraries(vond_fuzz_xml_reader PRIVATE vond_platform_media)
