# The files the layer check reads (cmake/check_layers.cmake), shared with the build's glob that
# re-runs it: every C++ file of the tree's folders, whatever its ending, so that a header or an
# inline file of any kind is held to the layers as well.
set(HO_LAYER_FOLDERS engine game hosts tools tests bench)
set(HO_LAYER_ENDINGS cpp cc cxx c h hh hpp hxx inl ipp)

# Into `out_var`, the glob patterns for those files under `root`.
function(ho_layer_patterns out_var root)
    set(patterns "")
    foreach(folder IN LISTS HO_LAYER_FOLDERS)
        foreach(ending IN LISTS HO_LAYER_ENDINGS)
            list(APPEND patterns ${root}/${folder}/*.${ending})
        endforeach()
    endforeach()
    set(${out_var} ${patterns} PARENT_SCOPE)
endfunction()
