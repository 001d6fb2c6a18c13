/*
 * Registers the navigation data class together with its three reflected fields.
 */
#include "components/navigation/navigation_mesh_info.h"

KW_REGISTER_CLASS(NavigationMeshInfo, KW_FIELDS_NavigationMeshInfo)
